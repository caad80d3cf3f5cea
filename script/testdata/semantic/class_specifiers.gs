public class A {};
