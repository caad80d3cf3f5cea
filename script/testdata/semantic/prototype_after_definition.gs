class A
{
  void F(int a) { }
  void F(int a);
};
