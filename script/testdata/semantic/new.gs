static class S {};
game class G {};
class N
{
  void F(void)
  {
    object o; int[] a; N n;
    new int();
    new object();
    new int[1.5];
    new N(1);
    new Missing();
    new S();
    new G();
    a = new int[3];
    n = new N();
  }
};
